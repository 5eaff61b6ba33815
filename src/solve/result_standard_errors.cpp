// Standard errors for the results of a run, component by component.
#include <cmath>

#include "flow.h"
#include "solve/results.h"
#include "solve/standard_errors.h"

namespace quorin {
namespace {

// Arc ends are renumbered within the component, because standardErrors receives only this
// component's vertex count and potentials, which follow the order of its vertices. Numbers from
// the whole flow would point at the wrong entries or past the end.
void addComponentErrors(const Flow& flow, ComponentResult& component) {
  const std::vector<int>& arcs = flow.componentArcs(component.id);
  std::vector<int> tails;
  std::vector<int> heads;
  std::vector<double> values;
  tails.reserve(arcs.size());
  heads.reserve(arcs.size());
  values.reserve(arcs.size());
  for (const int e : arcs) {
    tails.push_back(flow.localIndex(flow.tail(e)));
    heads.push_back(flow.localIndex(flow.head(e)));
    values.push_back(flow.getdf()[static_cast<std::size_t>(e)]);
  }
  const StandardErrors errors = standardErrors(static_cast<int>(component.vertices.size()), tails, heads, values,
                                               component.potentials);
  component.se = errors.se;
  setErrorFacts(component, errors.sigma, errors.method, errors.probes, errors.accuracy);
}

}  // namespace

// Both optionals are cleared first, so filling a component again leaves no stale value behind. An
// undefined sigma arrives as NaN and is stored as no value.
void setErrorFacts(ComponentResult& component, double sigma, StandardErrorMethod method, int probes,
                   double accuracy) {
  component.sigma.reset();
  if (!std::isnan(sigma)) component.sigma = sigma;
  component.seMethod = standardErrorMethodName(method);
  component.seAccuracy.reset();
  component.seProbes = probes;
  // Exact methods leave the accuracy empty, whatever number was passed in.
  if (method == StandardErrorMethod::estimated) component.seAccuracy = accuracy;
}

// Components are updated in place and looked up in the flow by id.
void addStandardErrors(const Flow& flow, Results& results) {
  for (ComponentResult& component : results.components) addComponentErrors(flow, component);
}

}  // namespace quorin
