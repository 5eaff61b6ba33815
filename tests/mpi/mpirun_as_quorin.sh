#!/usr/bin/env bash
# Starts quorin-mpi ($QUORIN_MPI_BIN) under mpirun on $QUORIN_MPI_NP ranks,
# each process named "quorin" as the golden cases expect, with this script's
# arguments.  --quiet keeps mpirun's own notices (a rank ending with status
# 1) off standard error; rank 0 alone receives standard input.
# The transport settings keep to shared memory on one machine and skip
# probing for network hardware, which costs more than a small case's run.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_pml=${OMPI_MCA_pml:-ob1} OMPI_MCA_btl=${OMPI_MCA_btl:-self,vader}
export OMPI_MCA_osc=${OMPI_MCA_osc:-^ucx}
exec mpirun --quiet --oversubscribe -np "$QUORIN_MPI_NP" \
  bash -c 'exec -a quorin "$0" "$@"' "$QUORIN_MPI_BIN" "$@"
