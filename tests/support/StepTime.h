#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QtTest>

// Fails the test, naming the step, when the time since `timer` was last
// started reaches boundMs, and starts it again for the next step. For steps
// whose fault costs a minute: the bound is far above what the step costs.
#define QVERIFY_STEP_WITHIN(timer, boundMs, what)                                                            \
    do {                                                                                                     \
        const qint64 spentMs = (timer).restart();                                                            \
        QVERIFY2(spentMs < (boundMs),                                                                        \
                 qPrintable(QStringLiteral("%1 took %2 ms").arg(QLatin1String(what)).arg(spentMs)));         \
    } while (false)
