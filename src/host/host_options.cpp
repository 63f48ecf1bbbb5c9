namespace orv::host {}  // placeholder until the host lands
