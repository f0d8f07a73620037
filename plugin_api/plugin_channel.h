/*
 * What a C++ plug-in's windows say to the host and read of it, without the
 * plug-in's entry module: the latest record, the open document, log lines,
 * the two status panels, a release request, and the plug-in's own settings.
 * C++ and Qt only, beside plugin_module.h; the C kit does not ship it.
 *
 * The entry file defines the channel once, after the module:
 *
 *   CORVANE_PLUGIN_MODULE("My long name", "Mine")
 *   CORVANE_PLUGIN_CHANNEL()
 *
 * and every other file of the library includes this header alone. Each
 * plug-in library holds its own definitions, so the library must keep its
 * symbols hidden (CXX_VISIBILITY_PRESET hidden, as corvane_add_plugin sets)
 * or two plug-ins in one host would share one channel.
 *
 * Everything here runs on the host's user-interface thread. The texts sent
 * are copied (plugin_module.h); nothing sent before the host has filled in
 * the record goes anywhere.
 */
#ifndef CORVANE_PLUGIN_API_PLUGIN_CHANNEL_H
#define CORVANE_PLUGIN_API_PLUGIN_CHANNEL_H

#include <QSettings>
#include <QString>

#include <cstdint>
#include <string>

#include "include_plugininfo.h"

namespace corvane {

// The settings of the plug-in whose short name (its menu item) is shortName:
// one file per plug-in beside the host's, ~/.config/Corvane/<shortName>.conf.
inline QSettings pluginSettings(const char *shortName) {
    return QSettings(QStringLiteral("Corvane"), QString::fromUtf8(shortName));
}

namespace plugin {

// Defined by CORVANE_PLUGIN_CHANNEL in the entry file:
// the record of the latest PluginApi_Init, or null before the first;
TPluginInfo *info();
// the short name given to CORVANE_PLUGIN_MODULE;
const char *shortName();
// kind through the latest record (text for amLog, amStatus, amProgress):
// false when the host has not filled in the record yet.
bool send(uint8_t kind, const char *text = nullptr);

// The host's document, once an activation has handed it over; else null.
inline TParseTreeT3D *document() {
    TPluginInfo *record = info();
    return record != nullptr ? record->ParseTree : nullptr;
}

// One line to the host's log, sent as is.
inline void log(const std::string &line) { send(amLog, line.c_str()); }
// "<short name> (Warning): text" to the host's log.
inline void warning(const std::string &text) { log(std::string(shortName()) + " (Warning): " + text); }
// The host's first and second status panel; an empty text clears.
inline void status(const std::string &text) { send(amStatus, text.c_str()); }
inline void progress(const std::string &text) { send(amProgress, text.c_str()); }
// Asks the host to release the plug-in (its window goes with the answer).
inline void requestRelease() { send(amRelease); }

// This plug-in's settings (pluginSettings of its short name).
inline QSettings settings() { return pluginSettings(shortName()); }

} // namespace plugin
} // namespace corvane

// The channel's definitions over the module of CORVANE_PLUGIN_MODULE; once
// per library, at file scope, after that macro.
#define CORVANE_PLUGIN_CHANNEL()                                                                   \
    TPluginInfo *corvane::plugin::info() { return corvane_plugin_info(); }                         \
    const char *corvane::plugin::shortName() { return corvane_plugin_module.ShortName; }           \
    bool corvane::plugin::send(uint8_t kind, const char *text) { return corvane_plugin_send(kind, text) != 0; }

#endif // CORVANE_PLUGIN_API_PLUGIN_CHANNEL_H
