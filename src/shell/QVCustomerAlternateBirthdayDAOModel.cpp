/*
 * Starts each alternate-birthday record with a UUID from kit::UUID::make(); the two statics return
 * constant table and key-column names and need no instance.
 */
#include "shell/QVCustomerAlternateBirthdayDAOModel.h"

#include "kit/foundation/UUID.h"

QVCustomerAlternateBirthdayDAOModel::QVCustomerAlternateBirthdayDAOModel() : UUID_(kit::UUID::make()) {}

std::string QVCustomerAlternateBirthdayDAOModel::getPrimaryKey() { return "UUID"; }

std::string QVCustomerAlternateBirthdayDAOModel::getTableName() { return "qv_customer_ex_birthday"; }
