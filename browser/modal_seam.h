// Every modal question of the browser and its beep go through here, so that a
// test can answer them (the seam is set through the entry module's test
// export, see plugin_swatchery.h). Runs on the host's user-interface thread.
#pragma once

class QDialog;

namespace swatchery {

// Shows dialog modally, or lets the test seam answer; the result code.
int ShowModal(QDialog &dialog);

// The system beep, or the test seam's.
void Beep();

} // namespace swatchery
