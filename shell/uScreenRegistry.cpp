#include "shell/uScreenRegistry.h"

#include <QHash>

namespace korb {

namespace {
QHash<QString, TScreenFactory>& registry() {
    static QHash<QString, TScreenFactory> classes;
    return classes;
}
}  // namespace

TScreenFactory RegisterScreenClass(const QString& className, TScreenFactory factory) {
    TScreenFactory previous = registry().take(className);
    if (factory) registry().insert(className, std::move(factory));
    return previous;
}

TScreenFactory FindScreenClass(const QString& className) {
    return registry().value(className);
}

bool IsScreenClassRegistered(const QString& className) {
    return registry().contains(className);
}

}  // namespace korb
