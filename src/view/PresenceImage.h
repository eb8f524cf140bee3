#pragma once

#include <QImage>

// The bundled picture of a presence code; a null image for "invisible" (7).
QImage presenceImage(int presence);
