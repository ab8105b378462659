#pragma once

#include <QByteArray>

// Sets an environment variable for a scope's duration, then gives it back its old value.
class EnvironmentScope {
public:
    EnvironmentScope(const char *name, const QByteArray &value) : name_(name), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvironmentScope() { qputenv(name_, old_); }
    EnvironmentScope(const EnvironmentScope &) = delete;
    EnvironmentScope &operator=(const EnvironmentScope &) = delete;

private:
    const char *name_;
    QByteArray old_;
};
