#pragma once

namespace ZtSim {

// Result codes of the simulated controller. 0 and 10 are what the program looks for;
// the others only have to be "not 0" to it, but tests tell the cases apart by them.
enum Result : int {
    Ok = 0,
    UnknownRequest = 1,
    BadArgument = 2,
    PasswordRefused = 3,
    NotLoggedIn = 4,
    NotFound = 5,
    NotPrinting = 6,
    TooLong = 7,
    WaitTimedOut = 8,
    StoreFull = 9,
    LoginAccepted = 10,
};

} // namespace ZtSim
