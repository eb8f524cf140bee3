#pragma once

// Where the figures of a shop screen are: asked for, shown, or failed (the screen offers to ask again).
// Until they came a screen shows none: figures of zero would read as a day without visitors, and a
// failure would pass for one. A new range asked replaces the one still under way: only the answers of
// the latest asking count, and the screen's controls stay free meanwhile to ask for another.
class FiguresLoad {
public:
    enum class State { Loading, Shown, Failed };

    State state() const { return state_; }
    // The figures are asked again, in so many requests; those asked before count no more.
    void begin(int requests);
    // One request of the latest asking was answered: with figures, or not (failed).
    void answered(bool withFigures);

private:
    State state_ = State::Loading;
    int pending_ = 0;
    bool failed_ = false;
};
