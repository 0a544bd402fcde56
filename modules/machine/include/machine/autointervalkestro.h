#pragma once

#include "autointerval.h"

// The intervals of the controller-board machines: the run phase is measured by the clock, since
// the board takes the whole job at once, and the pause starts at once, whatever the head does.
class AutoIntervalKestro : public AutoInterval
{
public:
    void setJob(Job *job) override;
    void reset() override;
    bool isSendStop() const override;
    bool tryStartPausing(bool headBusy) override;
    void stopPauseTimer() override;

    void startRunTimer();
    void stopRunTimer();

private:
    // Measures the current run phase.
    QElapsedTimer m_runTimer;
};
