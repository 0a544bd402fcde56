# Fails unless every symbol that LIBRARY defines in its dynamic symbol table is a VX_ function.
cmake_policy(SET CMP0057 NEW)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE table RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(exports "")
set(strays "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) ([^ ]+)$")
        set(type ${CMAKE_MATCH_1})
        set(name ${CMAKE_MATCH_2})
        if(name MATCHES "^VX_" AND type STREQUAL "T")
            list(APPEND exports ${name})
        else()
            list(APPEND strays "${type} ${name}")
        endif()
    endif()
endforeach()
if(strays)
    list(JOIN strays "\n" text)
    message(FATAL_ERROR "${LIBRARY} exports more than its VX_ functions:\n${text}")
endif()
foreach(expected
        VX_SetCardType1 VX_Open VX_Close VX_SetAbort VX_GetAbort VX_CheckUSBNums VX_GetUSBSerialNumber
        VX_GetManiboardVer VX_GetDllVersion VX_HomeXY VX_HomeZ VX_HomeU VX_FocusZ
        VX_PauseProcess VX_RestoreProcess VX_StopProcess VX_KeyDown VX_KeyUp VX_SetEngVel
        VX_ExSetMaxPower VX_ExSetMinPower VX_AxisMove VX_WritePort VX_GetAxisPos
        VX_ReadProgress VX_GetMachineStauts VX_IsMove VX_GetMachinePara VX_SetMachinePara
        VX_UploadVendorPara VX_DownloadVendorPara VX_UploadUserPara VX_DownloadUserPara
        VX_ReadParamEx VX_WriteParamEx VX_ManualUpdatePara VX_GetTotalOpenTime
        VX_SetTotalOpenTime VX_GetTotalWorkTime VX_SetTotalWorkTime VX_GetTotalWorkNum
        VX_SetTotalWorkNum VX_GetPreWorkTime VX_SetPreWorkTime VX_GetTotalLaserWorkTime
        VX_SetTotalLaserWorkTime VX_GetTotalWorkLength VX_SetTotalWorkLength
        VX_ZeroTotalWorkLength
        VX_GetTotalDocNum VX_GetDocumentName VX_GetDocumentTime VX_CalDocumentTime
        VX_StrtSelDocument VX_DeleteDocument VX_GetDocumentPageNum VX_GetDocumentPageData
        VX_StrtDownFile VX_IsValidUPDFile VX_Upgrade VX_IsValidUFile
        VX_StrtWFile VX_wSetFileEnd VX_wCancelFile VX_wSetRefPointMode VX_wSetAbsProcess
        VX_wStrtProcess VX_wSetFeedRepeat VX_wSetProcessTopLeft VX_wSetProcessBottomRight
        VX_wPListVel VX_wPListMinP VX_wPListMaxP VX_wPListColor VX_wPListWorkMode VX_wPListFreq
        VX_wSetPListMinPoint VX_wSetPListMaxPoint VX_wPListMaxLayer VX_wSetWorkMode
        VX_wSetLayerNum VX_wSetLayerDevice VX_wSetLayerBlower VX_wEnLaserTube VX_wEnExIO
        VX_wLaserOn VX_wLaserOff VX_wLaserOn2 VX_wLaserOff2 VX_wAddDelay VX_wSetAxisVel
        VX_wSetForceEngVel VX_wSetLaserInterval VX_wSetThroughPower VX_wSetBlockEnd
        VX_ExwSetMinPower VX_ExwSetMaxPower VX_ExwSetImdPower VX_ExwSetEndPower VX_wArrayStrt
        VX_wArrayMinPoint VX_wArrayMaxPoint VX_wArrayAdd VX_wArrayMirror VX_wArrayRepeat
        VX_wArrayEnd VX_wMoveTo VX_wLineTo VX_wAxisMove)
    if(NOT expected IN_LIST exports)
        message(FATAL_ERROR "${LIBRARY} does not export ${expected}")
    endif()
endforeach()
list(LENGTH exports count)
message(STATUS "${count} exports, all VX_ functions")
