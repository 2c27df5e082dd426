# Runs parcept-eval as a user would and checks its exit codes and messages:
#   cmake -DEVAL=<parcept-eval> -DWORK=<folder> -DDATA=<tests/data> -P ExitCodes.cmake

function(expect code)
  cmake_parse_arguments(ARG "" "SAYS" "ARGS" ${ARGN})
  execute_process(COMMAND ${EVAL} ${ARG_ARGS} WORKING_DIRECTORY ${WORK} TIMEOUT 60
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL code)
    message(FATAL_ERROR "parcept-eval ${ARG_ARGS}: exit ${rc}, expected ${code}\n${out}${err}")
  endif()
  if(ARG_SAYS AND NOT "${out}${err}" MATCHES "${ARG_SAYS}")
    message(FATAL_ERROR "parcept-eval ${ARG_ARGS}: expected '${ARG_SAYS}' in\n${out}${err}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/broken.bmp "BM not really")
file(WRITE ${WORK}/bad.lst "broken.bmp\r\n")
file(WRITE ${WORK}/missing-picture.lst "nowhere.bmp\r\n")

expect(2 ARGS --trials 0 bad.lst SAYS "Bad --trials")
expect(2 ARGS SAYS "No list file given")
expect(0 ARGS --help SAYS "--levels")
# A file that fails is named before the message.
expect(1 ARGS nowhere.lst SAYS "parcept-eval: nowhere.lst: Cannot open file nowhere.lst")
expect(1 ARGS missing-picture.lst SAYS "parcept-eval: nowhere.bmp: Cannot open file nowhere.bmp")
expect(1 ARGS bad.lst SAYS "parcept-eval: broken.bmp: Bitmap image is not valid")

# A run that draws its plot, on a machine without a session: nothing but the tool's own lines
# reach the terminal, so standard error (no progress bar, as it is no terminal) stays empty.
configure_file(${DATA}/bmpsuite/good/pal8.bmp ${WORK}/a.bmp COPYONLY)
configure_file(${DATA}/bmpsuite/good/pal4.bmp ${WORK}/b.bmp COPYONLY)
file(WRITE ${WORK}/good.lst "a.bmp\r\nb.bmp\r\n")
unset(ENV{XDG_RUNTIME_DIR})
execute_process(COMMAND ${EVAL} --seed 1 --levels 0:100:50 --trials 2 --plot plot.png good.lst
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR NOT EXISTS ${WORK}/plot.png)
  message(FATAL_ERROR "parcept-eval with a plot: exit ${rc}, standard error:\n${err}")
endif()

# Stores of the list's first pictures: sizes in any order, a CSV row per store and level, and
# a size beyond the list refused before any work.
expect(2 ARGS --sizes 1,3 good.lst SAYS "Bad --sizes: the list holds 2 pictures, fewer than 3")
execute_process(COMMAND ${EVAL} --seed 1 --levels 0:100:50 --trials 2 --sizes 2,1 --batch 3 --csv sizes.csv
                        --plot sizes.svg good.lst
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/sizes.svg)
  message(FATAL_ERROR "parcept-eval --sizes: exit ${rc}\n${out}${err}")
endif()
file(STRINGS ${WORK}/sizes.csv rows)
list(LENGTH rows count)
list(GET rows 0 head)
list(GET rows 1 first)
list(GET rows 6 last)
if(NOT count EQUAL 7 OR NOT head MATCHES "^pictures,noise_percent,trials,found,other,none,.*,nearest,nearest_rate$"
   OR NOT first MATCHES "^1,0,2," OR NOT last MATCHES "^2,100,4,")
  message(FATAL_ERROR "parcept-eval --sizes wrote:\n${rows}")
endif()

# What is no readable file ends the run at once with the file named: a FIFO nobody writes (a
# plain open would wait for a writer for ever, until the timeout fails the test), a device, a
# folder, a link to /dev/zero, and 1 GiB of nothing; as the list file and as a listed picture.
execute_process(COMMAND mkfifo fifo.lst fifo.bmp WORKING_DIRECTORY ${WORK} RESULT_VARIABLE made)
execute_process(COMMAND truncate -s 1G big.lst big.bmp WORKING_DIRECTORY ${WORK} RESULT_VARIABLE sized)
if(NOT made EQUAL 0 OR NOT sized EQUAL 0)
  message(FATAL_ERROR "cannot make the FIFOs or the sparse files in ${WORK}")
endif()
file(MAKE_DIRECTORY ${WORK}/folder.lst ${WORK}/folder.bmp)
file(CREATE_LINK /dev/zero ${WORK}/zero.lst SYMBOLIC)
file(CREATE_LINK /dev/zero ${WORK}/zero.bmp SYMBOLIC)
foreach(list fifo.lst /dev/null folder.lst zero.lst)
  expect(1 ARGS ${list} SAYS "parcept-eval: ${list}: Cannot open file ${list}\n")
endforeach()
expect(1 ARGS big.lst SAYS "parcept-eval: big.lst: List file is too large: big.lst\n")
foreach(picture fifo.bmp /dev/null folder.bmp zero.bmp)
  file(WRITE ${WORK}/irregular.lst "a.bmp\r\n${picture}\r\n")
  expect(1 ARGS irregular.lst SAYS "parcept-eval: ${picture}: Cannot open file ${picture}\n")
endforeach()
file(WRITE ${WORK}/irregular.lst "a.bmp\r\nbig.bmp\r\n")
expect(1 ARGS irregular.lst SAYS "parcept-eval: big.bmp: Bitmap image is not valid\n")
string(REPEAT "x" 4097 long)
file(WRITE ${WORK}/long.lst "a.bmp\r\n${long}\r\n")
expect(1 ARGS long.lst SAYS "parcept-eval: long.lst: List file line 2 is longer than 4096 bytes: long.lst\n")
