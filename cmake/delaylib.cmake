# cmake -DNM=... -DDLLTOOL=... -DIMPLIB=libx.a -DDLL=x.dll -DOUT=libx-delay.a [-DX86=ON] -P delaylib.cmake
# Makes a delay-import library for DLL with every function of the toolchain's import library
# IMPLIB, so that a program linked with it loads DLL only when it first calls one of them.
execute_process(COMMAND ${NM} --defined-only ${IMPLIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${NM} cannot read ${IMPLIB}")
endif()
string(REGEX MATCHALL "[ \t]I __imp_[^\r\n]+" imports "${symbols}")
if(NOT imports)
    message(FATAL_ERROR "${IMPLIB} imports nothing")
endif()
set(def "LIBRARY ${DLL}\nEXPORTS\n")
foreach(line ${imports})
    string(REGEX REPLACE "^[ \t]I __imp_" "" name "${line}")
    # 32-bit symbols carry the C underscore, which dlltool adds again ("_VerQueryValueA@16").
    if(X86)
        string(REGEX REPLACE "^_" "" name "${name}")
    endif()
    string(APPEND def "${name}\n")
endforeach()
file(WRITE ${OUT}.def "${def}")
set(kill)
if(X86)
    # The DLL exports the stdcall functions without their "@16".
    set(kill --kill-at)
endif()
execute_process(COMMAND ${DLLTOOL} --input-def ${OUT}.def --dllname ${DLL} ${kill} --output-delaylib ${OUT}
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${DLLTOOL} cannot make ${OUT}")
endif()
