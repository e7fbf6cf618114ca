#pragma once

#include <QString>
#include <stdexcept>

namespace store {

// A failing statement or a failure to open the database. The message is
// SQLite's own text.
class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(const QString &message, int code)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code) {}

    QString message() const { return m_message; }
    int code() const { return m_code; }

private:
    QString m_message;
    int m_code;
};

} // namespace store
