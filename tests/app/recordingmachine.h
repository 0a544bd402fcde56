/*
 * Sets up a simulated device and a Machine over it, then lets a test ask which commands were
 * recorded. create() comes first: it prepares a board or a serial peer and hands the shared log to
 * the behavior factory. The queries then read that same log, either at once or by polling.
 */
#pragma once

#include <support/fakecontrollerboard.h>
#include <support/recordingbehavior.h>
#include <support/simulatedmachine.h>
#include <support/simulatedpeer.h>
#include <support/simulatedportlist.h>

#include <machine/machine.h>

#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <memory>

// A machine facade whose found machine records every command. A Dunmore board stands for the
// controller-board series, a first-generation serial machine for the others, and the small
// engraver and an OrrinB board for the machines with a camera.
struct RecordingMachine
{
    enum Kind { Tolvar, Dunmore, Nibbet, Orrin };

    std::shared_ptr<BehaviorLog> log = std::make_shared<BehaviorLog>();
    SimulatedPortList ports;
    std::shared_ptr<FakeControllerBoard> board = std::make_shared<FakeControllerBoard>();
    std::unique_ptr<SimulatedPeer> peer;

    // The caller owns the returned Machine, while the peer and board it talks to are held here.
    Machine *create(Kind kind)
    {
        if (kind == Dunmore) {
            board->attach({1, 950.0, 650.0, 0.0, "RX-V1.4.2"});
        } else if (kind == Orrin) {
            board->attach({8, 650.0, 450.0, 0.0, "RX-V1.4.2"});
        } else if (kind == Nibbet) {
            peer = std::make_unique<SimulatedPeer>();
            ports.add(peer->portName(), SimulatedMachine::greetAsNibbet(*peer, "1.5.2", "1.5.2"));
        } else {
            peer = std::make_unique<SimulatedPeer>();
            ports.add(peer->portName(),
                      SimulatedMachine::greetAsTolvar(*peer, "TolvarLaserCo2", "1.10"));
        }
        // The board is passed for every kind; for Tolvar and Nibbet nothing was attached to it
        // above.
        return new Machine(RecordingBehavior::factory(log), ports.environment(board));
    }

    // The created count is read afresh on each call, so a behavior created later changes which
    // texts are returned.
    QStringList commands() const { return log->texts(log->createdCount()); }

    // A match recorded before the call succeeds at once; false means the timeout passed without
    // one.
    bool waitForCommand(const QString &prefix, int timeoutMs = 5000) const
    {
        return QTest::qWaitFor(
                [&] {
                    // Fetched anew on each poll, since qWaitFor runs the event loop in between.
                    const QStringList texts = commands();
                    return std::any_of(texts.begin(), texts.end(), [&](const QString &text) {
                        return text.startsWith(prefix);
                    });
                },
                timeoutMs);
    }

    // Doesn't wait, and matches by prefix: "M1" would count "M10" too.
    int count(const QString &prefix) const
    {
        const QStringList texts = commands();
        return int(std::count_if(texts.begin(), texts.end(),
                                 [&](const QString &text) { return text.startsWith(prefix); }));
    }
};
