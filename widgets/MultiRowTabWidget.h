#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class QButtonGroup;
class QStackedWidget;
class MultiRowTab;

// Pages chosen by tabs that wrap onto as many rows as the width needs, so
// every tab stays in sight. Its interface follows QTabWidget's.
class MultiRowTabWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MultiRowTabWidget(QWidget *parent = nullptr);

    // Appends a page (the widget takes it over); returns its index.
    int addTab(QWidget *page, const QString &text);
    // Takes a page out; the caller then owns it.
    void removeTab(int index);
    int count() const;
    QWidget *widget(int index) const;

    int currentIndex() const;
    QWidget *currentWidget() const;
    void setCurrentIndex(int index);

    QString tabText(int index) const;
    void setTabText(int index, const QString &text);
    void setTabTextColor(int index, const QColor &color);
    // The tab of a page, the control the user clicks.
    QWidget *tabButton(int index) const;

signals:
    void currentChanged(int index);

private:
    void select(int index);

    QWidget *m_header = nullptr;
    QStackedWidget *m_stack = nullptr;
    QButtonGroup *m_group = nullptr;
    QList<MultiRowTab *> m_tabs;
};
