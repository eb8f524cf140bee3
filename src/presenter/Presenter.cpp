#include "presenter/Presenter.h"

void Presenter::releaseWhenDone() {
    released_ = true;
    if (awaited_ == 0) {
        deleteLater();
    }
}

void Presenter::answerCame() {
    if (--awaited_ == 0 && released_) {
        deleteLater();
    }
}
