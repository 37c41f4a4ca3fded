#pragma once

// What the platform asks of the application.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool applicationShouldTerminateAfterLastWindowClosed() const = 0;
    virtual bool applicationSupportsSecureRestorableState() const = 0;
};

class AppDelegate final : public ApplicationDelegate {
public:
    bool applicationShouldTerminateAfterLastWindowClosed() const override { return true; }
    bool applicationSupportsSecureRestorableState() const override { return true; }
};

// The platform main loop: brings up the toolkit, loads the main interface
// (the main window) and runs until the application ends.
int applicationMain(int argc, char** argv, ApplicationDelegate& delegate);
