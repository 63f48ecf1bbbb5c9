namespace orv::tools {}  // placeholder until the writer lands
