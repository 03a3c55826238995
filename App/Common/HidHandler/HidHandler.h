#pragma once

// The device events, as they travel from the HID access up to the screens:
// HidUtil tells HidCtrl, which updates its snapshot and tells its owner.
// Every event runs on the message thread.
class HidHandler
{
public:
    HidHandler() = default;

    // The held device has gone.
    virtual void removalCallBack() = 0;
    // A device of the wanted kind has been found and is now held.
    virtual void matchingCallBack() = 0;
    // An input report has arrived from the held device.
    virtual void inputCallBack() = 0;
    // Whether a device of the wanted kind is present that this user may not
    // open has changed.  Only while no device is held.
    virtual void accessCallBack() {}

protected:
    // Handlers are never deleted through this interface.
    ~HidHandler() = default;
};
