# Injected by scripts/measure-build (CMAKE_PROJECT_INCLUDE): every compile, link and custom step runs
# under a launcher that logs its CPU time, so the report can say where a build's CPU goes; a step's
# wall time in .ninja_log counts time spent waiting for the cores, which tools that run several
# threads (moc's runs for a target) inflate.
set_property(GLOBAL PROPERTY RULE_LAUNCH_COMPILE "${CMAKE_CURRENT_LIST_DIR}/step-cpu <OBJECT> --")
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_CURRENT_LIST_DIR}/step-cpu <TARGET> --")
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM "${CMAKE_CURRENT_LIST_DIR}/step-cpu <OUTPUT> --")
