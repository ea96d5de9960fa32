/*
 * Loads a Qt plug-in by hand through dlopen. It resolves qt_plugin_instance, keeps the instance it
 * returns, and casts that to QuindaraPluginInterface. load stops at the first failing step, writes
 * a message to *error and returns false, leaving the fields set so far as they are. The
 * verification data is optional and stored only when exported. defaultPath prefers a non-empty
 * QRUN_PLUGIN and otherwise looks next to the executable.
 */
#include "PluginLibrary.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>

PluginLibrary::~PluginLibrary() {
    delete instance_.data();
}

QString PluginLibrary::defaultPath() {
    const QString fromEnvironment = qEnvironmentVariable("QRUN_PLUGIN");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("libQuindaraCPluginMathParser.so"));
}

bool PluginLibrary::load(const QString& path, QString* error) {
    path_ = path;
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here; RTLD_LOCAL keeps
    // the library's symbols out of the global namespace.
    handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        *error = QStringLiteral("cannot load the plug-in '%1': %2")
                     .arg(path, QString::fromLocal8Bit(dlerror()));
        return false;
    }
    using InstanceFunction = QObject* (*)();
    using VerificationFunction = const char* (*)();
    const auto instanceFunction =
        reinterpret_cast<InstanceFunction>(dlsym(handle_, "qt_plugin_instance"));
    if (!instanceFunction) {
        *error =
            QStringLiteral("'%1' is not a plug-in: it exports no qt_plugin_instance").arg(path);
        return false;
    }
    if (const auto verification = reinterpret_cast<VerificationFunction>(
            dlsym(handle_, "qt_plugin_query_verification_data")))
        verification_ = QString::fromLatin1(verification());

    instance_ = instanceFunction();
    if (!instance_) {
        *error = QStringLiteral("the plug-in '%1' gave no instance").arg(path);
        return false;
    }
    // The cast goes through the instance's meta-object by interface id, so a null result means the
    // object does not implement the interface.
    interface_ =
        static_cast<QuindaraPluginInterface*>(instance_->qt_metacast(QuindaraPluginInterface_iid));
    if (!interface_) {
        *error = QStringLiteral("the plug-in '%1' does not implement %2")
                     .arg(path, QStringLiteral(QuindaraPluginInterface_iid));
        return false;
    }
    return true;
}
