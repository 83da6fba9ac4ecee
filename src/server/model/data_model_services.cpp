/*
 * Holds the single, shared table of service hooks, made on first use.
 */
#include "server/data_model_services.h"

DataModelServices& ModelServices() {
    static DataModelServices services;
    return services;
}
