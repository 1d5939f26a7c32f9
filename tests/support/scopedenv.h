// Puts an environment variable of the test process (and so of every process it starts) in place
// for one test, and the old value back at the end.
#pragma once

#include <windows.h>

#include <string>

namespace wintest {

class ScopedEnv {
public:
    ScopedEnv(const char* Name, const std::string& Value) : name_(Name) {
        old_ = Get(Name, had_);
        SetEnvironmentVariableA(Name, Value.c_str());
    }
    ~ScopedEnv() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // The value of Name now; empty, and Exists false, when it is not set.
    static std::string Get(const char* Name, bool& Exists) {
        char buf[32768];
        DWORD n = GetEnvironmentVariableA(Name, buf, sizeof buf);
        Exists = n > 0 && n < sizeof buf;
        return Exists ? std::string(buf, n) : std::string();
    }
    static std::string Get(const char* Name) {
        bool exists;
        return Get(Name, exists);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace wintest
