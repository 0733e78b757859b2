#pragma once
// The application timer: seconds of running time that can be paused. The loading screen stops
// it while a map loads on the main thread, so the frame after the load does not see the whole
// load as one long frame. Read on the main thread only.

class AppTimer {
public:
    // The base becomes now: the application time starts again from 0; the timer runs.
    void Reset();
    // Resumes a stopped timer; the stopped span does not count. Nothing when running.
    void Start();
    // Freezes the application time at its current value. Nothing when already stopped.
    void Stop();
    // The application time in seconds; while stopped, the time at which it stopped.
    double Seconds() const;
    // Seconds since the last call of Elapsed, Reset, Start or Stop; 0 while stopped.
    double Elapsed();
    bool IsStopped() const { return stopped_; }

private:
    double Now() const;

    double base_ = 0;       // platform seconds at application time 0
    double stoppedAt_ = 0;  // platform seconds when stopped
    double lastElapsed_ = 0;
    bool stopped_ = false;
};

// The one timer of the process.
AppTimer& ApplicationTimer();
// A running timer whose application time is 0 now.
void ResetApplicationTimerForTests();
