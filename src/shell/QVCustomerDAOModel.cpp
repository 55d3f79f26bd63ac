#include "shell/QVCustomerDAOModel.h"

#include "shell/UUIDText.h"

QVCustomerDAOModel::QVCustomerDAOModel() : UUID_(UUIDText::make()) {}

std::string QVCustomerDAOModel::getPrimaryKey() { return "UUID"; }

std::string QVCustomerDAOModel::getTableName() { return "qv_customer"; }
