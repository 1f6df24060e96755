cmake_minimum_required(VERSION 3.25)
# Fills CORPUS with the real Jet files from REAL_DIR and catalogues that TOOL (gamebox-catalog)
# writes from manifests made in SCRATCH. Run with cmake -P.
foreach(var TOOL REAL_DIR CORPUS SCRATCH)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_corpus.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${CORPUS} ${SCRATCH})
file(MAKE_DIRECTORY ${CORPUS} ${SCRATCH})

file(GLOB real_files ${REAL_DIR}/*.mdb)
file(COPY ${real_files} DESTINATION ${CORPUS} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Small inputs keep the fuzzer fast; the movie spans a few pages so that long-value chains are in.
file(WRITE ${SCRATCH}/thumb.jpg "JFIF small thumbnail")
string(REPEAT "FWS movie bytes 0123456789 " 600 movie)
file(WRITE ${SCRATCH}/game.swf "${movie}")
string(REPEAT "A long memo that has to live on pages of its own. " 120 long_memo)

file(WRITE ${SCRATCH}/games.json [=[
{"title": "Seed collection",
 "games": [
  {"id": 1, "title": "First", "pic": "thumb.jpg", "swf": "game.swf", "swfname": "game.swf",
   "memo": "short memo"},
  {"id": 2, "title": "中文标题", "pic": null, "swfname": null, "memo": null},
  {"id": -7, "title": null, "pic": "thumb.jpg", "swfname": "x.swf", "memo": "@LONG_MEMO@"}
 ]}
]=])
file(READ ${SCRATCH}/games.json manifest)
string(REPLACE "@LONG_MEMO@" "${long_memo}" manifest "${manifest}")
file(WRITE ${SCRATCH}/games.json "${manifest}")
file(WRITE ${SCRATCH}/empty.json [=[{"title": null, "games": []}]=])

# The fuzzer opens every input with the password "password".
set(catalogues
    "games.json|catalogue-password.mdb|password"
    "games.json|catalogue-open.mdb|"
    "empty.json|catalogue-empty.mdb|password")
foreach(entry IN LISTS catalogues)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 manifest_name)
  list(GET parts 1 out_name)
  list(LENGTH parts count)
  set(password "")
  if(count GREATER 2)
    list(GET parts 2 password)
  endif()
  execute_process(
    COMMAND ${TOOL} create --manifest ${SCRATCH}/${manifest_name} --out ${CORPUS}/${out_name}
            --password=${password}
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gamebox-catalog could not write ${out_name}: ${err}")
  endif()
endforeach()

file(TOUCH ${CORPUS}/.complete)
