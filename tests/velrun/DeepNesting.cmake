# Runs velrun on scripts nested deeper than any stack holds, each made here, and requires every
# run to end with the engine's stack-overflow error, not a crash.
#   cmake -DVELRUN=<velrun> -DWORK_DIR=<folder> -P DeepNesting.cmake
file(MAKE_DIRECTORY ${WORK_DIR})
set(depth 30000)
string(REPEAT "(" ${depth} open)
string(REPEAT ")" ${depth} close)
string(REPEAT "BEGIN " ${depth} begins)
string(REPEAT " END" ${depth} ends)
string(REPEAT "IF R = 0 THEN " ${depth} ifs)
set(brackets "VAR R;\nR := ${open}1${close};\n")
set(statements "VAR R;\n${begins}R := 1;${ends};\n")
set(conditions "VAR R = 0;\n${ifs}R := 1;\n")
foreach(name brackets statements conditions)
    file(WRITE ${WORK_DIR}/${name}.vel "${${name}}")
    execute_process(COMMAND ${VELRUN} ${WORK_DIR}/${name}.vel RESULT_VARIABLE code OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    if(NOT code EQUAL 1 OR NOT err MATCHES "^EStackOverflow: Error at line 2: Stack overflow")
        message(FATAL_ERROR "${name}: exit ${code}, stderr: ${err}")
    endif()
endforeach()
