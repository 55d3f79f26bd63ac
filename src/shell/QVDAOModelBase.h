#pragma once
// The common base of the records that a storage layer would keep in a table
// (the customer records, the welcome record). It has no fields of its own.

class QVDAOModelBase {
public:
    QVDAOModelBase() = default;
    QVDAOModelBase(const QVDAOModelBase&) = default;
    QVDAOModelBase& operator=(const QVDAOModelBase&) = default;
    virtual ~QVDAOModelBase() = default;
};
