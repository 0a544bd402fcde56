#include <document/laserparameter.h>

#include <QTest>

class tst_LaserParameter : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
};

void tst_LaserParameter::defaults()
{
    LaserParameter p;
    QCOMPARE(p.speed(), 6000);
}

QTEST_GUILESS_MAIN(tst_LaserParameter)
#include "tst_laserparameter.moc"
