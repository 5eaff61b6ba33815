#!/usr/bin/env bash
# Runs a test program on NP ranks: mpirun_tests.sh NP PROGRAM [ARGS...]
# The transport settings are those of mpirun_as_quorin.sh.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_pml=${OMPI_MCA_pml:-ob1} OMPI_MCA_btl=${OMPI_MCA_btl:-self,vader}
export OMPI_MCA_osc=${OMPI_MCA_osc:-^ucx}
np=$1
shift
exec mpirun --oversubscribe -np "$np" "$@"
