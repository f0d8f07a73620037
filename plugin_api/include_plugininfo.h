/*
 * The plug-in interface between the host (ostrel) and every plug-in library.
 *
 * Compiled into the host and into each plug-in. Everything that crosses the
 * boundary is a plain C record; functions use C linkage and the platform's C
 * calling convention (CORVANE_CALL). No side frees, grows or keeps a pointer
 * to memory of the other side beyond what is documented here: a text that
 * crosses is a NUL-terminated pointer whose storage stays with the side that
 * wrote it, and the receiver copies what it wants to keep during the call.
 *
 * The life of a plug-in, as the host drives it:
 *   1. Registration (host start-up): the host loads the library, calls
 *      PluginApi_Init() and reads ShortName only. Nothing is filled in and no
 *      message is sent. The library stays loaded until the process ends.
 *      The menu item's caption is the ShortName; one longer than about 48
 *      characters is shortened in its middle ("...") and shown whole in the
 *      item's tool tip.
 *      A library that is passed over gets one line in the log,
 *      "Plugin skipped: <path>: <reason>", and is given back: it does not
 *      load as a library, exports no PluginApi_Init, its PluginApi_Init
 *      returns null (a decline) or throws (logged first as "(Exception) ..."),
 *      its ShortName is null or empty, its ShortName is taken by a library
 *      registered before, or a library of the same file name was found in an
 *      earlier folder (this one is not even loaded). A library of another
 *      major interface version is logged as an "Error: " line (see below).
 *   2. Activation (the user picks the plug-in's menu item): the host loads the
 *      library again, calls PluginApi_Init() again, fills in the host's half of
 *      the record returned and sends amShow, amT3DModified, amT3DSelected.
 *      - PluginApi_Init returns null: the plug-in declines. The host logs
 *        'Plugin "<file>" declined to start', gives the library reference
 *        back and shows no box; the next pick tries again.
 *      - PluginApi_Init throws: the host logs "(Exception) <what()>", shows
 *        the box 'Error: could not initialize plugin "<file>"' and gives the
 *        reference back.
 *      - PluginApi_Message throws on one of the three opening messages: the
 *        same log line and box; the plug-in is not left active half started.
 *        It gets no further message but amRelease, on the release timer's
 *        next tick as in step 4 (destroy what you made), and then its
 *        reference is given back. The next pick activates it afresh.
 *   3. While active the plug-in receives amLog for every logged line,
 *      amClearLog after the log was cleared, amT3DModified after every T3D
 *      file opened and after the document was closed, and relays of
 *      amT3DModified/amT3DSelected from other plug-ins; it may call Callback.
 *   4. Release: the plug-in asks with amRelease through Callback; on the first
 *      tick of the host's 200 ms timer at which no call between host and any
 *      plug-in is unfinished (a modal dialog inside a call runs the timer, but
 *      such ticks pass) the host sends amRelease through PluginApi_Message and
 *      gives back the activation's library reference.
 *   5. At host exit nothing is sent.
 *
 * Where plug-ins are found, in this order: the folder lib/corvane beside the
 * host's bin folder (where an installed host keeps them), then each folder of
 * the environment variable CORVANE_PLUGIN_PATH (separated by ':'), then the
 * host's working directory. In each folder every "*.so" is tried in name
 * order. A file name already seen in an earlier folder is not even loaded, and
 * the first library to claim a ShortName keeps it. Before PluginApi_Init the
 * host asks PluginApi_Version, where exported, and passes over a library of
 * another major interface version with an "Error: " line in the log.
 *
 * Threads: the host makes every call on its one user-interface thread, and a
 * plug-in calls Callback from that thread only, never from a thread of its
 * own (hand results back first, for example with a queued Qt call).
 *
 * Exceptions and crashes: no C++ exception may leave an export; the host
 * catches what escapes as a last resort, which only works when host and
 * plug-in share one C++ runtime. It logs "(Exception) " followed by the
 * exception's what() text ('unknown exception in plugin "<file>"' for one
 * that is no std::exception); at registration it then passes the plug-in
 * over, at activation see step 2, and in a later PluginApi_Message the
 * plug-in stays active. A crash in a plug-in ends the host: it runs in the
 * host's process.
 *
 * Texts are 8-bit bytes with a NUL at the end, in no recorded encoding, as
 * game files hold them: the host shows them as UTF-8 where they are valid
 * UTF-8 and as Latin-1 otherwise, and plug-ins should do the same.
 *
 * One rule for every text that crosses (the texts of TApiMessage, the names
 * of the tree, *LogText): it belongs to the side that wrote it, and the other
 * side reads it only during the call in which it was handed over (for the
 * tree, until the next amT3DModified) and copies what it wants to keep.
 *
 * The tree while a file opens: the host reads and parses the new file beside
 * the open document, which stays whole and valid meanwhile (plug-ins may read
 * it while they receive the "Loading file" and report lines). Only a file
 * that parsed replaces it, in the same TParseTreeT3D (ParseTree never
 * changes), and amT3DModified follows at once. A file that cannot be read or
 * does not parse leaves the open document and its nodes untouched and sends
 * no amT3DModified.
 *
 * HostApplication and HostForm are the host's QApplication and QMainWindow.
 * A plug-in that uses them (to open windows in the host) must be built
 * against the same Qt 6 build the host runs with: one Qt is loaded into the
 * process, and a plug-in built against another version or configuration of
 * Qt must not be loaded. A plug-in that does not use them (plain C, as in
 * the kit's example) needs no Qt at all.
 */
#ifndef CORVANE_PLUGIN_API_INCLUDE_PLUGININFO_H
#define CORVANE_PLUGIN_API_INCLUDE_PLUGININFO_H

#include <stdint.h>

#include "include_parsetree.h" /* TParseTreeT3D, TTreeNodeT3D: plug-ins read the tree directly */

/* The interface version: major * 100 + minor. The major number changes when a
 * record layout, a message number or an export's meaning changes (a plug-in
 * of another major version must not be loaded); the minor number when
 * something is added that older plug-ins can ignore. */
#define CORVANE_PLUGIN_API_VERSION_MAJOR 1
#define CORVANE_PLUGIN_API_VERSION_MINOR 1
#define CORVANE_PLUGIN_API_VERSION (CORVANE_PLUGIN_API_VERSION_MAJOR * 100 + CORVANE_PLUGIN_API_VERSION_MINOR)

#if defined(_WIN32)
#define CORVANE_CALL __cdecl
#define CORVANE_PLUGIN_EXPORT __declspec(dllexport)
#else
#define CORVANE_CALL
#define CORVANE_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Message kinds. The same numbers serve for PluginMessage.Kind (plug-in to
 * host, through Callback) and for the argument of PluginApi_Message (host to
 * plug-in). 1 is unassigned; kinds above 9 are ignored by the host. */
enum {
    /* to host: log PluginMessage.Text as one line; relayed to every active
     *          plug-in, the sender included.
     * to plug-in: a line was logged; it is in HostMessage->Text, and the log
     *          text does not hold it yet during the call. */
    amLog = 0,
    /* to plug-in: the log was cleared: *LogText is already empty during the
     *          call. From a plug-in: ignored. */
    amClearLog = 2,
    /* to host: show PluginMessage.StatusText in the first status panel. */
    amStatus = 3,
    /* to host: show PluginMessage.ProgressText in the second status panel
     *          (an empty text clears it). */
    amProgress = 4,
    /* to host: enable Save exactly when the tree has a Root, and relay to
     *          every other active plug-in.
     * to plug-in: the tree was replaced (a file was opened, or the document
     *          was closed and Root is null) or another plug-in changed it;
     *          drop every node pointer held. */
    amT3DModified = 5,
    /* to host: relay to every other active plug-in.
     * to plug-in: ParseTree->Selected may have changed. */
    amT3DSelected = 6,
    /* to host: ask the user for a file and write ParseTree->Selected to it. */
    amT3DSaveSelected = 7,
    /* to plug-in: first message of an activation, and on every later pick of
     *          its menu item: create or bring forward the plug-in's window. */
    amShow = 8,
    /* to host: release me; the host marks the sender and releases it on the
     *          first timer tick after every unfinished plug-in call has
     *          returned, never inside this call or any other.
     * to plug-in: sent on that tick just before the library reference of the
     *          activation is given back: destroy your windows now. */
    amRelease = 9
};

/* One message. Each side owns its own: the plug-in its PluginMessage, the host
 * one HostMessage shared with every plug-in. Texts are NUL-terminated 8-bit
 * strings owned by the side that wrote them; they stay valid until that side
 * writes the field again. The host writes only HostMessage->Text. */
typedef struct TApiMessage {
    uint8_t Kind;             /* set by the plug-in before calling Callback */
    const char *Text;         /* the line of an amLog */
    const char *StatusText;   /* the text of an amStatus */
    const char *ProgressText; /* the text of an amProgress */
} TApiMessage;

struct TPluginInfo;

/* The host's ApiCallback: a plug-in writes its PluginMessage and passes its
 * own record (the one its latest PluginApi_Init returned). The host dispatches
 * on PluginMessage->Kind and returns when everything is done, relays
 * included; it may call PluginApi_Message of this and other plug-ins before it
 * returns. Valid for the host's whole lifetime once filled in. */
typedef void(CORVANE_CALL *TApiCallback)(struct TPluginInfo *info);

/* Describes one plug-in. Created and owned by the plug-in, completed by the
 * host at activation. The host never frees a record; it keeps the pointer of
 * the record returned at the latest activation and needs it valid until the
 * plug-in has been released. */
typedef struct TPluginInfo {
    /* Filled by the plug-in in PluginApi_Init; point into the plug-in's constant data. */
    const char *LongName;  /* descriptive name; the host does not read it */
    const char *ShortName; /* menu caption and identity; unique among registered plug-ins */

    /* Filled by the host at activation, in this order; empty before. */
    void *HostApplication;     /* the host's QApplication, inside which plug-in windows live */
    void *HostForm;            /* the host's main window, a QMainWindow whose central widget is
                                * the QMdiArea named "MdiArea" that plug-in child windows join */
    TParseTreeT3D *ParseTree;  /* the host's document; read-only but for ParseTree->Selected */
    const char *const *LogText; /* *LogText is the whole log: CR LF before each line; read during a call */

    /* Created by the plug-in together with the record. */
    TApiMessage *PluginMessage; /* plug-in to host */

    /* Filled by the host at activation. */
    TApiMessage *HostMessage; /* host to plug-in; the same object for every plug-in */
    TApiCallback Callback;    /* the host's ApiCallback */
} TPluginInfo;

/* Exported by every plug-in under this exact name.
 * Called at registration (the host reads ShortName only) and at every
 * activation (the host completes the record returned). Set LongName and
 * ShortName (not empty) before returning. Return null to decline: at
 * registration the library is then passed over, at activation the plug-in is
 * not started; both are logged, neither is an error. May return a new record
 * on each call. Must not call Callback: it is empty until activation. */
typedef TPluginInfo *(CORVANE_CALL *TPluginApiInit)(void);

/* Exported under this exact name by plug-ins that want messages; optional.
 * Receives one message kind from the list above; ignore unknown kinds. May
 * call Callback from inside. */
typedef void(CORVANE_CALL *TPluginApiMessage)(uint8_t kind);

/* Exported under this exact name by plug-ins that say which interface they
 * were built against; optional. Called once at registration, before
 * PluginApi_Init. Return CORVANE_PLUGIN_API_VERSION as the header you built
 * with defines it. The host registers a plug-in whose answer names another
 * major version not at all, and logs why; a plug-in without this export is
 * taken to be of interface version 1. */
typedef uint32_t(CORVANE_CALL *TPluginApiVersion)(void);

#define PLUGIN_API_INIT_NAME "PluginApi_Init"
#define PLUGIN_API_MESSAGE_NAME "PluginApi_Message"
#define PLUGIN_API_VERSION_NAME "PluginApi_Version"

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CORVANE_PLUGIN_API_INCLUDE_PLUGININFO_H */
