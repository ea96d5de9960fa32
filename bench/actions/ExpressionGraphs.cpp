/*
 * Builds the factory for the expression benchmark graphs by handing the table and a lambda to
 * memoryGraphFactory. The lambda makes a Calculator or a PassThrough by type name, from the
 * element and the global parameters, and returns null for any other type.
 */
#include "ExpressionGraphs.h"

#include <memory>

#include "GraphBenchmark.h"
#include "PassThrough.h"
#include "actions/Calculator.h"

Graph::ActionFactory expressionGraphFactory(const ExpressionRows& table) {
    return memoryGraphFactory(table,
                              [](const QString& type, const XMLNode& element,
                                 GlobalParameters* gp) -> std::unique_ptr<ActionItem> {
                                  if (type == QLatin1String("Calculator"))
                                      return std::make_unique<Calculator>(element, gp);
                                  if (type == QLatin1String("PassThrough"))
                                      return std::make_unique<PassThrough>(element, gp);
                                  return nullptr;
                              });
}
