/*
 * Counts down the awaited answers and settles on Shown, or on Failed if at least one came without
 * figures.
 */
#include "presenter/shop/FiguresLoad.h"

void FiguresLoad::begin(int requests) {
    state_ = State::Loading;
    pending_ = requests;
    failed_ = false;
}

void FiguresLoad::answered(bool withFigures) {
    if (state_ != State::Loading || pending_ <= 0) {
        return;
    }
    failed_ = failed_ || !withFigures;
    if (--pending_ == 0) {
        state_ = failed_ ? State::Failed : State::Shown;
    }
}
