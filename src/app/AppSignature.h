#pragma once

// The application's signature: the front end asks the running instance by
// it, and the application object is constructed with it.

inline constexpr char kKestrineSignature[] = "application/x-vnd.Morvane-Kestrine";
