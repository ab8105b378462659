#pragma once

#include <QImage>

// The program's picture, drawn at any size: a guitar on a warm rounded square. The about box and
// the window icons show it.
QImage programPicture(int size);
