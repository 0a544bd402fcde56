#include <QTest>

class tst_X : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_X)
#include "tst_vectorimagedata.moc"
