#include <QObject>
#include <QTest>
class TestParameters : public QObject
{
    Q_OBJECT
};
QTEST_GUILESS_MAIN(TestParameters)
#include "tst_parameters.moc"
