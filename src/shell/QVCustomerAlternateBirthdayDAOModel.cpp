#include "shell/QVCustomerAlternateBirthdayDAOModel.h"

#include "shell/UUIDText.h"

QVCustomerAlternateBirthdayDAOModel::QVCustomerAlternateBirthdayDAOModel() : UUID_(UUIDText::make()) {}

std::string QVCustomerAlternateBirthdayDAOModel::getPrimaryKey() { return "UUID"; }

std::string QVCustomerAlternateBirthdayDAOModel::getTableName() { return "qv_customer_ex_birthday"; }
