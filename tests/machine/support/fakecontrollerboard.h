#pragma once

#include <machine/controllerlibrary.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>

// A controller-board library with one scriptable board on USB. The board answers open only for
// its own card type, like the library's USB scan; its travel, laser kind and version text are
// what the vendor table and the version call give. Records every call. Safe to script from the
// test thread while discovery calls it on the connection thread.
class FakeControllerBoard : public ControllerLibrary
{
public:
    struct Board
    {
        int cardType = 1;
        double workWidth = 950.0;
        double workHeight = 650.0;
        double laserKind = 0.0;
        QByteArray version = "RX-V1.2.3";
    };

    // No board attached until attach().
    void attach(const Board &board);
    // The board is pulled from USB: opens fail from now on.
    void detach();
    // Every open answers this status instead, whether a board is attached or not.
    void forceOpenResult(quint16 result);

    bool isOpen() const;
    int openCount() const;
    int closeCount() const;
    // The calls in order, as "name(arguments)".
    QList<QString> calls() const;

    quint16 setCardType1(int cardType) override;
    quint16 open(int kind, int port, const char *address) override;
    quint16 close() override;
    quint16 uploadVendorPara() override;
    quint16 getMachinePara(int id, double *value) override;
    quint16 getManiboardVer(char *buffer) override;

private:
    mutable std::mutex m_mutex;
    bool m_attached = false;
    Board m_board;
    int m_cardType = 0;
    bool m_open = false;
    bool m_vendorTableRead = false;
    int m_forcedOpenResult = -1;
    int m_openCount = 0;
    int m_closeCount = 0;
    QList<QString> m_calls;
};
