#pragma once

#include <support/machinerig.h>
#include <support/simulatedengraver.h>

#include <machine/nibbetmachinebehavior.h>
#include <machine/nibbetpromachinebehavior.h>

#include <QBuffer>
#include <QImage>

// The facade, discovery and the behaviour of one of the maker's engravers against a simulated
// engraver, with the command-mode waits shortened so that a silent machine costs a second, not
// minutes. Header only, like MachineRig.
struct EngraverRig : MachineRig<SimulatedEngraver>
{
    explicit EngraverRig(const SimulatedEngraver::Options &options = {})
        : MachineRig(options)
    {
        // A loaded test machine may take longer than a real engraver to acknowledge.
        timings.switchReplyMs = 1000;
        timings.configReplyMs = 1500;
        timings.cameraIdMs = 1500;
        timings.captureSizeMs = 1500;
        timings.captureDataMs = 1500;
        // The boot loader answers a radio image only once it has taken it all, which a loaded
        // machine takes seconds to pass through the terminal.
        timings.updateReplyMs = 8000;
        timings.settleAfterMainImageMs = 100;
        timings.restartWaitMs = 300;
        factory = [this](Device *device, FirmType type) {
            MachineBehavior *behavior = createMachineBehavior(device, type);
            if (auto *nibbet = qobject_cast<NibbetMachineBehavior *>(behavior)) {
                nibbet->setTimings(timings);
                if (!stmPath.isEmpty())
                    nibbet->setFirmwareImages(stmPath, espPath);
            } else if (auto *pro = qobject_cast<NibbetProMachineBehavior *>(behavior)) {
                pro->setTimings(timings);
                if (!stmPath.isEmpty())
                    pro->setFirmwareImages(stmPath, espPath);
            }
            madeKind = behavior ? QString::fromLatin1(behavior->metaObject()->className())
                                : QString();
            if (behavior && onMade)
                onMade(behavior);
            return behavior;
        };
    }

    // Connects and forgets what discovery and the start sent.
    bool start()
    {
        if (!MachineRig::start(false))
            return false;
        // After discovery's last command-mode switch come two to G-code mode: the small
        // engraver's check and start, or the CO2 engraver's discovery and check.
        const int switches = 2;
        const bool settled = sim.waitUntil(
                [&] {
                    const QList<QByteArray> events = sim.events();
                    const qsizetype last = events.lastIndexOf("<13>");
                    return last >= 0 && events.mid(last).count("<11>") >= switches;
                },
                5000);
        QTest::qWait(100);
        sim.clearRecords();
        return settled;
    }

    static QByteArray jpeg(int width = 64, int height = 48)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        return bytes;
    }

    CommandModeTimings timings;
    QString stmPath;
    QString espPath;
    QString madeKind;
    // Called on the test thread with each behaviour made, before it moves to its thread: what it
    // reports can be followed even after the facade has let go of it.
    std::function<void(MachineBehavior *)> onMade;
};
