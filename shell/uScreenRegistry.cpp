#include "shell/uScreenRegistry.h"

#include <QHash>

namespace korb {

namespace {
QHash<QString, TScreenFactory>& registry() {
    static QHash<QString, TScreenFactory> classes;
    return classes;
}
}  // namespace

void RegisterScreenClass(const QString& className, TScreenFactory factory) {
    registry().insert(className, std::move(factory));
}

TScreenFactory FindScreenClass(const QString& className) {
    return registry().value(className);
}

bool IsScreenClassRegistered(const QString& className) {
    return registry().contains(className);
}

void ClearScreenClasses() { registry().clear(); }

}  // namespace korb
