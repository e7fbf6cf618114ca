#include <QtTest>
#include "widgets/OrgChart.h"
class TestOrgChart : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() { OrgChart c; QVERIFY(c.count() == 0); }
};
QTEST_MAIN(TestOrgChart)
#include "tst_orgchart.moc"
