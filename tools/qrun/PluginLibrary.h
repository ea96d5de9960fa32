// PluginLibrary: a plug-in library loaded the way the host loads it — dlopen(), then
// qt_plugin_instance(), then qt_metacast() to the plug-in interface.
//
// Owns the plug-in object: it is deleted when the PluginLibrary goes away. The library itself
// stays mapped until the process ends, since Qt objects of the library may still be
// registered. Not thread-safe.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "plugin/QuindaraPluginInterface.h"

class PluginLibrary {
  public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the library at `path`; false with `error` set when any step fails.
    bool load(const QString& path, QString* error);

    QuindaraPluginInterface* plugin() const { return interface_; }
    QObject* instance() const { return instance_; }
    const QString& path() const { return path_; }
    // The library's verification text (empty when it exports none).
    QString verificationData() const { return verification_; }

    // Where qrun looks for the plug-in: $QRUN_PLUGIN, else next to the program.
    static QString defaultPath();

  private:
    QString path_;
    void* handle_ = nullptr;
    QPointer<QObject> instance_;
    QuindaraPluginInterface* interface_ = nullptr;
    QString verification_;
};
