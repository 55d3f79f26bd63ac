#include "shell/QVCustomerAddressBookDAOModel.h"

#include "shell/UUIDText.h"

QVCustomerAddressBookDAOModel::QVCustomerAddressBookDAOModel() : UUID_(UUIDText::make()) {}

std::string QVCustomerAddressBookDAOModel::getPrimaryKey() { return "UUID"; }

std::string QVCustomerAddressBookDAOModel::getTableName() { return "qv_contact"; }
