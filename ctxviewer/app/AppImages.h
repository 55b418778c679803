// The key-container program's picture strips (drawn by images/draw_strips.py):
// "BMP_RootCaMainPageControl", the pictures of the container's objects in
// its trees and lists, and "BMP_RootCaMainToolBar" (hot) with
// "BMP_RootCaMainToolBar_bl" (normal), the container view's tool-bar images.
#pragma once

#include <QIcon>

class TResImageList;

// Makes the strips reachable as resources (the program's static library
// keeps them, but nothing else refers to their initialiser). Idempotent.
void initAppImages();
// The picture of an index of the list; a null icon for -1 or an index the list lacks.
QIcon appImageIcon(const TResImageList* images, int index);
// A tool-bar icon: the normal image, and the hot one while the pointer is over the button.
QIcon appToolBarIcon(const TResImageList* normal, const TResImageList* hot, int index);
