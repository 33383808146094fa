#pragma once
// One failure, one message. A user's action (one run of a window handler) shows the first
// failure it meets; what follows from the same cause in that action (a re-read that fails
// under the same lock, the window's own "failed" note after the data module has said why)
// goes to the run log only. Outside any action every failure is shown.
class TUserAction {
public:
    TUserAction() : m_outer(s_failureShown) {
        ++s_depth;
        s_failureShown = false; // a modal window's handler is an action of its own
    }
    ~TUserAction() {
        --s_depth;
        s_failureShown = m_outer;
    }
    TUserAction(const TUserAction&) = delete;
    TUserAction& operator=(const TUserAction&) = delete;

    // Inside a user's action (a window handler running now).
    static bool running() { return s_depth > 0; }

    // True when this failure's message is to be shown; marks the action as having shown one.
    static bool claimFailureMessage() {
        if (s_depth > 0 && s_failureShown)
            return false;
        s_failureShown = s_depth > 0;
        return true;
    }

private:
    bool m_outer;
    static inline int s_depth = 0;
    static inline bool s_failureShown = false;
};
