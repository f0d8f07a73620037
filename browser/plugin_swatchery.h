/*
 * The package browser's entry module: its test export, through which every
 * modal question of the browser is answered in tests. The browser's windows
 * reach the host through plugin_channel.h and ask through modal_seam.h.
 *
 * Everything here runs on the host's user-interface thread.
 */
#ifndef CORVANE_BROWSER_PLUGIN_SWATCHERY_H
#define CORVANE_BROWSER_PLUGIN_SWATCHERY_H

#include "include_plugininfo.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Test seam: who answers the browser's modal windows (the file-format and
 * preferences windows, the open-packages dialog, directory choosers and
 * message boxes) and who hears its beeps. With no seam set the user does.
 *
 * Answer(Context, dialog): dialog is the QDialog about to be shown modally,
 * fully prepared (object name, start directory, texts). The answerer may read
 * and change its controls, click its buttons, and returns the result code the
 * dialog's own modal loop would have returned. The dialog stays owned by the
 * browser; do not keep the pointer past the call.
 * Beep(Context): replaces the system beep.
 */
typedef struct TSwatcheryTestSeam {
    void *Context;
    int(CORVANE_CALL *Answer)(void *context, void *dialog);
    void(CORVANE_CALL *Beep)(void *context);
} TSwatcheryTestSeam;

/* Exported for tests only; the host never calls it. Copies *seam (null
 * gives the questions back to the user). */
typedef void(CORVANE_CALL *TSwatcherySetTestSeam)(const TSwatcheryTestSeam *seam);
#define SWATCHERY_SET_TEST_SEAM_NAME "Swatchery_SetTestSeam"

#ifdef __cplusplus
} /* extern "C" */

#include "modal_seam.h"
#include "plugin_channel.h"

#endif /* __cplusplus */

#endif /* CORVANE_BROWSER_PLUGIN_SWATCHERY_H */
