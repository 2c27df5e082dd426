#pragma once

class QGroupBox;

// Draws `box`'s frame where it stands with a caption also while its caption is empty, so the
// frame does not jump up and stays in line with its neighbours. The box's caption, contents
// and children are untouched.
void KeepFrameWithoutTitle(QGroupBox* box);
