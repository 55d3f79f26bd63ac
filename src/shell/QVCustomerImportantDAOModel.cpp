#include "shell/QVCustomerImportantDAOModel.h"

#include "shell/UUIDText.h"

QVCustomerImportantDAOModel::QVCustomerImportantDAOModel() : UUID_(UUIDText::make()) {}

std::string QVCustomerImportantDAOModel::getPrimaryKey() { return "UUID"; }

std::string QVCustomerImportantDAOModel::getTableName() { return "qv_customer_ex_important"; }
